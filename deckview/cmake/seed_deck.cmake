# cmake -DFROM=<shipped deck folder> -DTO=<data deck folder> -DSTAMPS=<folder> -P seed_deck.cmake
# cmake -DFROM=<shipped deck folder> -DTO=<data deck folder> -DPREVIOUS=<folder> -P seed_deck.cmake
# Puts the shipped picture and layout into the data folder. A file put there
# earlier is refreshed when the shipped one changes; a file an operator
# replaced or edited stays as it is. What was put there earlier is known from
# a stamp of its hash (the build) or from the shipped folder of the
# installation being replaced (an install, whose data folder outlives the
# build folder and its stamps).
if(DEFINED STAMPS)
  file(MAKE_DIRECTORY "${STAMPS}")
endif()
foreach(name background.png layout.json)
  set(src "${FROM}/${name}")
  set(dst "${TO}/${name}")
  if(NOT EXISTS "${src}")
    continue()
  endif()
  file(SHA256 "${src}" shipped)
  set(seeded "")
  if(DEFINED STAMPS)
    set(stamp "${STAMPS}/${name}.sha256")
    if(EXISTS "${stamp}")
      file(READ "${stamp}" seeded)
    endif()
  elseif(DEFINED PREVIOUS AND EXISTS "${PREVIOUS}/${name}")
    file(SHA256 "${PREVIOUS}/${name}" seeded)
  endif()
  set(copy FALSE)
  if(NOT EXISTS "${dst}")
    set(copy TRUE)
  elseif(NOT seeded STREQUAL "")
    file(SHA256 "${dst}" present)
    if(present STREQUAL seeded AND NOT shipped STREQUAL seeded)
      set(copy TRUE)
    endif()
  endif()
  if(copy)
    file(MAKE_DIRECTORY "${TO}")
    file(COPY_FILE "${src}" "${dst}")
    if(DEFINED STAMPS)
      file(WRITE "${stamp}" "${shipped}")
    endif()
  endif()
endforeach()
