#include "driver/main_loop.h"

int main(int argc, char** argv) { return mail2ren::run_program(argc, argv); }
