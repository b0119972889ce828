# `cmake --install` lays out the application root exactly as the build does:
# the three programs side by side, assets/ beside them, deckview/deckview one
# level below. data/ is never installed: it belongs to the operator, and a
# second install over the same root refreshes programs and assets only.
foreach(program Lumora Cuevane VexilonV2)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET deckview)
  install(TARGETS deckview RUNTIME DESTINATION deckview)
endif()

# The deck files the build seeds into data/decks/Trevlo. This runs before
# assets/ is replaced, so the shipped files of the installation being replaced
# are still there to tell an untouched seed (refreshed) from one the operator
# changed (kept).
if(TARGET deckview_deck)
  install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    execute_process(
      COMMAND \"${CMAKE_COMMAND}\" -DFROM=${VX_APP_ROOT}/assets/decks/Trevlo
              \"-DTO=\${_root}/data/decks/Trevlo\" \"-DPREVIOUS=\${_root}/assets/decks/Trevlo\"
              -P \"${CMAKE_SOURCE_DIR}/deckview/cmake/seed_deck.cmake\"
      RESULT_VARIABLE _seeded)
    if(NOT _seeded EQUAL 0)
      message(FATAL_ERROR \"Seeding data/decks/Trevlo failed (\${_seeded})\")
    endif()")
endif()

# The build's assets/, which holds what the build draws (the board picture)
# besides the source tree's assets.
install(DIRECTORY "${VX_APP_ROOT}/assets/" DESTINATION assets)
