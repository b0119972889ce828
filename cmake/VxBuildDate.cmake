# Writes the day of the build into the header OUT, rewriting it only when the
# day changed, so a build on the same day recompiles nothing.
string(TIMESTAMP today "%Y-%m-%d")
set(text "#pragma once\n#define VX_BUILD_DATE \"${today}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
