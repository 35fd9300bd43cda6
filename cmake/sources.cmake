# The library's sources, one layer a block, for the program's build and the
# fuzz build alike. Set MAIL2REN_ROOT before including this file.
set(MAIL2REN_CORE_SOURCES
  # Pure text functions.
  src/text/failure.cpp
  src/text/bytes.cpp
  src/text/numbers.cpp
  src/text/chars.cpp
  src/text/fields.cpp
  src/text/display.cpp
  src/text/line_ends.cpp
  # The console's encoding, decided from the locale and the options.
  src/platform/console_encoding.cpp
  src/platform/byte_digest.cpp
  src/platform/file_system.cpp
  # The dialogue's console.
  src/console/console.cpp
  # The line files: the reader, the writer, and the opener of both.
  src/lines/line_reader.cpp
  src/lines/line_writer.cpp
  src/lines/line_files.cpp
  # The conversion.
  src/conversion/body_filter.cpp
  src/conversion/card_record.cpp
  src/conversion/converted_mails.cpp
  src/conversion/mail_digest.cpp
  src/conversion/convert_folder.cpp
  src/conversion/date_normaliser.cpp
  src/conversion/header_reader.cpp
  src/conversion/subject_normaliser.cpp
  # The AL-Mail store.
  src/store/mailbox.cpp
  src/store/catalogue.cpp
  src/store/box_reader.cpp
  src/store/box_file.cpp
  src/store/converted_match.cpp
  src/store/purge_plan.cpp
  src/store/purge_journal.cpp
  src/store/purge_refusal.cpp
  src/store/file_reading.cpp
  src/store/box_replacement.cpp
  src/store/journal_file.cpp
  src/store/background_releases.cpp
  src/store/folder_purge.cpp
  src/store/folder_check.cpp
  # The dialogue.
  src/driver/failure_report.cpp
  src/driver/help_text.cpp
  src/driver/main_loop.cpp
  src/driver/purge.cpp
  src/driver/target_file.cpp
  src/driver/card_file.cpp
  src/driver/folder_pass.cpp
  src/driver/purge_notes.cpp
  src/driver/dry_run.cpp
  src/driver/language.cpp
  # The commands beside it.
  src/driver/command_line.cpp
  src/driver/command_table.cpp
  src/driver/command_output.cpp
  src/driver/commands.cpp
  src/driver/dropped_folder.cpp
  src/driver/list_command.cpp
  src/driver/check_command.cpp
  src/driver/check_problems.cpp
  src/driver/convert_command.cpp
)
# The platform: one file per interface and operating system.
if(WIN32)
  list(APPEND MAIL2REN_CORE_SOURCES
    src/platform/terminal_windows.cpp
    src/platform/file_system_windows.cpp
    src/platform/stop_signals_windows.cpp
    src/platform/console_encoding_windows.cpp)
else()
  list(APPEND MAIL2REN_CORE_SOURCES
    src/platform/terminal_posix.cpp
    src/platform/file_system_posix.cpp
    src/platform/stop_signals_posix.cpp
    src/platform/cp932_posix.cpp
    src/platform/console_encoding_posix.cpp)
endif()
list(TRANSFORM MAIL2REN_CORE_SOURCES PREPEND "${MAIL2REN_ROOT}/")
