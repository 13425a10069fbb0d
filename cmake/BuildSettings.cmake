# Secrets and format constants of the build: the script cipher key and signature tag, and the
# resource scrambling key with its two 7-byte headers. Each is a cache variable; the engine
# reads them in one source file (kite/base/BuildSettings.cpp), where the environment variable
# of the same name can replace them at start-up. The packing tool uses the same values.
set(TAVRIN_SCRIPT_KEY "k7Qm2xVp9R" CACHE STRING "Base key of the script cipher")
set(TAVRIN_SIGN_TAG "TAVRIN-GAME-SIGN" CACHE STRING "Signature tag of enciphered files")
set(TAVRIN_RESOURCE_KEY "Zt4wLq8Nd" CACHE STRING "Resource scrambling key")
set(TAVRIN_RESOURCE_SMALL_HEADER "tVr~sm1" CACHE STRING "Header of small scrambled files (7 bytes)")
set(TAVRIN_RESOURCE_LARGE_HEADER "tVr~lg2" CACHE STRING "Header of large scrambled files (7 bytes)")
set(TAVRIN_HEAD_KEY "Hq7mWd2Zr5X" CACHE STRING "Fixed text of the data header key (11 bytes)")
mark_as_advanced(TAVRIN_SCRIPT_KEY TAVRIN_SIGN_TAG TAVRIN_RESOURCE_KEY
  TAVRIN_RESOURCE_SMALL_HEADER TAVRIN_RESOURCE_LARGE_HEADER TAVRIN_HEAD_KEY)

string(LENGTH "${TAVRIN_HEAD_KEY}" head_key_length)
if(NOT head_key_length EQUAL 11)
  message(FATAL_ERROR "TAVRIN_HEAD_KEY must be exactly 11 bytes long")
endif()
foreach(header TAVRIN_RESOURCE_SMALL_HEADER TAVRIN_RESOURCE_LARGE_HEADER)
  string(LENGTH "${${header}}" length)
  if(NOT length EQUAL 7)
    message(FATAL_ERROR "${header} must be exactly 7 bytes long")
  endif()
endforeach()
foreach(key TAVRIN_SCRIPT_KEY TAVRIN_SIGN_TAG TAVRIN_RESOURCE_KEY)
  if("${${key}}" STREQUAL "")
    message(FATAL_ERROR "${key} must not be empty")
  endif()
endforeach()

# tavrin_build_settings(source): hands the values to that one source file, each as the
# hexadecimal form of its bytes so that no character needs escaping.
function(tavrin_build_settings source)
  set(definitions "")
  foreach(name TAVRIN_SCRIPT_KEY TAVRIN_SIGN_TAG TAVRIN_RESOURCE_KEY
      TAVRIN_RESOURCE_SMALL_HEADER TAVRIN_RESOURCE_LARGE_HEADER TAVRIN_HEAD_KEY)
    string(HEX "${${name}}" hex)
    list(APPEND definitions "${name}_HEX=\"${hex}\"")
  endforeach()
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
endfunction()
