# Windows (mingw-w64): the Win32 backend in src/support/windows is added to
# the portable targets (src/support/windows/sources.cmake).
set(ORVANTA_PLATFORM windows)
# One program file: the server modes and the window are linked in.
set(ORVANTA_PROGRAM_PARTS_AS_MODULES OFF)
# The portable tests and the Windows-only ones are listed in tests/windows.
set(ORVANTA_PLATFORM_TEST_AREAS support windows)
