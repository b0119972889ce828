# cmake -DFROM=<shipped deck folder> -DTO=<data deck folder> -P seed_deck.cmake
# Copies the shipped picture and layout where they are missing; an operator's
# own files stay as they are.
foreach(name background.png layout.json)
  if(NOT EXISTS "${TO}/${name}")
    file(MAKE_DIRECTORY "${TO}")
    file(COPY "${FROM}/${name}" DESTINATION "${TO}")
  endif()
endforeach()
