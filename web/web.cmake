# The browser build (make web): build-web/web/ holds the page, its glue, the wasm, the
# manifest, the service worker and the resource folder, ready for any static server.
# Beside it, vizbo-node.js is the headless runner on node with the real file system.
set(web_out ${CMAKE_BINARY_DIR}/web)
set(web_stage ${CMAKE_BINARY_DIR}/web-preload)

# Loaded before the title: everything but the photos (about 1 MB). Photos are fetched one
# level at a time from assets/photos/ beside the page.
file(GLOB preload_entries RELATIVE ${PROJECT_SOURCE_DIR}/assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
list(REMOVE_ITEM preload_entries photos)
set(preload_inputs)
set(preload_copies)
foreach(entry ${preload_entries})
  set(src ${PROJECT_SOURCE_DIR}/assets/${entry})
  if(IS_DIRECTORY ${src})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
    list(APPEND preload_inputs ${files})
    list(APPEND preload_copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${web_stage}/${entry})
  else()
    list(APPEND preload_inputs ${src})
    list(APPEND preload_copies COMMAND ${CMAKE_COMMAND} -E copy ${src} ${web_stage}/${entry})
  endif()
endforeach()
add_custom_command(OUTPUT ${web_stage}.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_stage}
  ${preload_copies}
  # A page has no system fonts: the alerts use the game's own.
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/fonts/Impressed.ttf ${web_stage}/fonts/system.ttf
  COMMAND ${CMAKE_COMMAND} -E touch ${web_stage}.stamp
  DEPENDS ${preload_inputs}
  COMMENT "Staging the resources loaded before the title")
file(GLOB photo_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/photos/*)
add_custom_command(OUTPUT ${web_out}/assets/photos.stamp
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/assets/photos ${web_out}/assets/photos
  COMMAND ${CMAKE_COMMAND} -E touch ${web_out}/assets/photos.stamp
  DEPENDS ${photo_files}
  COMMENT "Copying the photos beside the page")

set(page_files index.html boot.js manifest.webmanifest settings.json)
set(page_outputs)
foreach(f ${page_files})
  add_custom_command(OUTPUT ${web_out}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${f} ${web_out}/${f}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${f})
  list(APPEND page_outputs ${web_out}/${f})
endforeach()
foreach(size 128 256 512)
  add_custom_command(OUTPUT ${web_out}/icons/vizbo-${size}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/icons/vizbo-${size}.png ${web_out}/icons/vizbo-${size}.png
    DEPENDS ${PROJECT_SOURCE_DIR}/dist/icons/vizbo-${size}.png)
  list(APPEND page_outputs ${web_out}/icons/vizbo-${size}.png)
endforeach()
add_custom_target(web-files DEPENDS ${web_stage}.stamp ${web_out}/assets/photos.stamp ${page_outputs})

set_target_properties(vizbo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_out} SUFFIX .js LINK_DEPENDS ${web_stage}.stamp)
add_dependencies(vizbo web-files)
target_link_options(vizbo PRIVATE
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=0
  "SHELL:--preload-file ${web_stage}@/assets"
  "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,ccall,UTF8ToString,addRunDependency,removeRunDependency]"
  # Sound after the first touch: SDL asks for these JavaScript helpers by name.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/web/library-funcs.json)
# The service worker's cache is named after the build, so a new build replaces it whole.
add_custom_target(web-sw ALL
  COMMAND ${CMAKE_COMMAND} -DOUT=${web_out} -DSRC=${PROJECT_SOURCE_DIR}/web/sw.js -P ${PROJECT_SOURCE_DIR}/web/stamp-sw.cmake
  DEPENDS vizbo web-files)

# The headless runner and scripts, on node with the machine's own files.
add_executable(vizbo-node main.cpp)
target_link_libraries(vizbo-node PRIVATE app engine)
target_compile_definitions(vizbo-node PRIVATE VIZBO_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")
set_target_properties(vizbo-node PROPERTIES SUFFIX .js)
target_link_options(vizbo-node PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
