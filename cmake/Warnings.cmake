# Warnings on for our own code; third-party headers come in as system includes.
function(tavrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
