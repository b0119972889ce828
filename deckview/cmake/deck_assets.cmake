# The "Trevlo" board: its picture is drawn by a small program at build time,
# its layout is a file of the assets folder. Both ship read-only in
# assets/decks/Trevlo. The build writes nothing into the root's data folder,
# which belongs to whoever runs the programs there: an installation seeds its
# data/decks/Trevlo (cmake/VxInstall.cmake), where the viewer looks by
# default.
add_executable(deckview_boardgen tools/boardgen.cpp)
target_link_libraries(deckview_boardgen PRIVATE deckview_core)
set_target_properties(deckview_boardgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")

set(DECKVIEW_SHIPPED_DECK "${VX_APP_ROOT}/assets/decks/Trevlo")
set(DECKVIEW_BOARD_PNG "${DECKVIEW_SHIPPED_DECK}/background.png")
set(DECKVIEW_LAYOUT_SRC "${CMAKE_SOURCE_DIR}/assets/decks/Trevlo/layout.json")

add_custom_command(
  OUTPUT "${DECKVIEW_BOARD_PNG}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${DECKVIEW_SHIPPED_DECK}"
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:deckview_boardgen> "${DECKVIEW_BOARD_PNG}"
  DEPENDS deckview_boardgen
  COMMENT "Drawing the Trevlo board picture")

add_custom_target(deckview_deck ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${DECKVIEW_LAYOUT_SRC}" "${DECKVIEW_SHIPPED_DECK}/layout.json"
  DEPENDS "${DECKVIEW_BOARD_PNG}" "${DECKVIEW_LAYOUT_SRC}"
  COMMENT "Laying out the Trevlo deck folder")
add_dependencies(deckview deckview_deck)
