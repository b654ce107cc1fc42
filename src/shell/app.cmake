# The program: shell, dialogs, resources and the settings dialog, over the
# window system and the usernet and settings layers. An object library: it
# defines the ShowError/FatalStop/node-list seams the usernet layer calls.
add_library(korvane_app OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/node_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_alert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${PROJECT_SOURCE_DIR}/src/settings/settings_dialog.cpp
  ${PROJECT_SOURCE_DIR}/src/dialogs/about_dialog.cpp
  ${PROJECT_SOURCE_DIR}/src/dialogs/build_line.cpp
  ${PROJECT_SOURCE_DIR}/src/dialogs/node_edit_dialog.cpp
  ${PROJECT_SOURCE_DIR}/src/dialogs/status_buttons.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/about_dialog_template.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/main_menu.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/node_edit_dialog_template.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/register_resources.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/settings_dialog_template.cpp
)
target_include_directories(korvane_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(korvane_app PUBLIC korvane_win korvane_usernet korvane_settings_file
                                          korvane_state korvane_dos korvane_text)

add_executable(korvane2 ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(korvane2 PRIVATE korvane_app)
set_target_properties(korvane2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
install(TARGETS korvane2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
