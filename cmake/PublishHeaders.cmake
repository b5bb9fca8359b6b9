# publish_headers(<target>)
# A library publishes only its own folder as an include folder, under its
# path from the project root, so that includes keep naming the layer
# ("platform/ui/TAction.h") while a target that does not link the library
# cannot include its headers: the folder appears in a per-target include root
# in the build tree, as a link to the sources.
function(publish_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
