# Checks that no include of the minimiser goes upward: the core includes
# nothing of the session, the commands or the classic entry; the session
# nothing of the commands or the entry; the commands not the entry; and no
# command family includes the executor (only the driver runs it).
# Run as: cmake -DROOT=<minuit folder> -P layers.cmake
set(forbidden_core "minuit/session/" "minuit/commands/" "minuit/minuit.hpp")
set(forbidden_session "minuit/commands/" "minuit/minuit.hpp")
set(forbidden_commands "minuit/minuit.hpp")

set(violations "")
foreach(layer core session commands)
  file(GLOB files ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.hpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"minuit/")
    get_filename_component(name ${file} NAME)
    set(forbidden ${forbidden_${layer}})
    if(layer STREQUAL "commands" AND NOT name MATCHES "^(driver|executor)\\.")
      list(APPEND forbidden "minuit/commands/executor.hpp")
    endif()
    foreach(line ${includes})
      foreach(target ${forbidden})
        string(FIND "${line}" "\"${target}" at)
        if(NOT at EQUAL -1)
          string(APPEND violations "\n  ${layer}/${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "minuit: includes against the direction of the layers:${violations}")
endif()
