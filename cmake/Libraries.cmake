# tavrin_library(name DIRECTORY dir [DEPENDS libs...] [EXCLUDE files...])
# Builds every .cpp under dir into one library: static, or shared when BUILD_SHARED_LIBS is on
# (the test build, whose forty-odd test programs then link only their own code instead of a
# copy of the whole engine each). A library with no sources yet is an interface library that
# only forwards its dependencies.
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "DIRECTORY" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${ARG_DIRECTORY}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIRECTORY}/*.c)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ARG_DIRECTORY}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} ${sources})
    # Compiled in batches of files: the shared headers are parsed once per batch.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    tavrin_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
