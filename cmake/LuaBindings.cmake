# tavrin_lua_bindings(target DESCRIPTIONS files...)
# Generates the Lua wrappers of each binding description (kite/scripting/lua/bindings/*.json)
# with tools/bindgen into the build tree and compiles them into `target`.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVRIN_BINDGEN ${CMAKE_SOURCE_DIR}/tools/bindgen/bindgen.py)

function(tavrin_lua_bindings target)
  cmake_parse_arguments(ARG "" "" "DESCRIPTIONS" ${ARGN})
  foreach(description ${ARG_DESCRIPTIONS})
    get_filename_component(name ${description} NAME_WE)
    set(output ${CMAKE_BINARY_DIR}/generated/kite/scripting/lua/auto/lua_${name}_auto.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${Python3_EXECUTABLE} ${TAVRIN_BINDGEN} ${description} ${output}
      DEPENDS ${TAVRIN_BINDGEN} ${description}
      COMMENT "Generating the Lua bindings of ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${output})
  endforeach()
endfunction()
