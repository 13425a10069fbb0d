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
    # A shared library must name every library whose symbols it uses: a call from a lower
    # library into a higher one then fails this link, as it fails the program's static link,
    # instead of resolving when the test programs load both. Clang links the sanitizers'
    # runtime into the program, not into a shared library, which therefore cannot name it; GCC
    # (CI's compiler) links its shared runtime into each library.
    if(BUILD_SHARED_LIBS AND NOT (TAVRIN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    tavrin_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
