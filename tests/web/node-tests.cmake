# The unit tests on node (the web build): the engine and the game compiled by emscripten,
# the machine's own files through NODERAWFS.
set(node_only_desktop
  engine_http_test services_config_test scenes_download_test tools_levelpack_test  # serve HTTP
  engine_input_test shell_window_test                                             # a window
  shell_desktop_test app_startup_test                                             # the desktop binary
  storage_coffer_crash_test game_soak_test                                        # kill child processes
  storage_coffer_saves_test storage_coffer_cache_test                             # background saves
  engine_layering_test)                                                           # reads the source tree
foreach(t ${node_only_desktop})
  list(REMOVE_ITEM test_sources ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR node)
function(vizbo_node_test name)
  set_target_properties(${name} PROPERTIES SUFFIX .js)
  target_link_options(${name} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
    -sWASM_ASYNC_COMPILATION=0)
endfunction()
