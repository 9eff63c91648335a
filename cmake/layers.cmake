# The order of the rooms: each room of the tree with the rooms its files may
# include, besides its own. Nothing includes upward, and a folder of sources
# with no line here is refused until it is given its place.
set(room_common        "")
set(room_algebra       common)
set(room_model         algebra common)
set(room_linestrength  algebra common)
set(room_blocks        algebra common)
set(room_formats       algebra common)
set(room_minuit/records  common)
set(room_minuit/core     common)
set(room_minuit/session  minuit/records minuit/core common)
set(room_minuit/commands minuit/session minuit/records minuit/core common)
set(room_minuit          minuit/commands minuit/session minuit/records minuit/core common)
# The chi-square knows no minimiser; u3fit's room joins the two, and u3start
# reads definition records without a session, and bounds its search by the
# minimiser's own limit transform (core, the algorithms on a plain function).
set(room_fit           blocks formats algebra common)
set(room_fitprogram    fit minuit formats algebra common)
set(room_predict       model blocks formats linestrength algebra common)
set(room_start         fit predict minuit/records minuit/core model blocks formats linestrength algebra common)
set(room_python        start predict fitprogram fit minuit minuit/commands minuit/session minuit/records minuit/core model blocks formats linestrength algebra common)
# Inside minuit/commands only the driver runs the executor.
set(executor_header "minuit/commands/executor.hpp")
set(executor_users driver executor)
# Folders outside the order (and build trees): they may include any room.
set(outside tests bench fuzz cmake scripts docs examples)

# Run as: cmake -DROOT=<source tree> -P layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "layers.cmake: give the tree to check as -DROOT=...")
endif()

# The room an include names: its folder, and the minimiser's layer when it
# names one ("minuit/core/x.hpp" is minuit/core, "minuit/minuit.hpp" minuit).
function(included_room line result)
  string(REGEX MATCH "^#include \"([a-z0-9_]+)/([a-z0-9_]+)/" two "${line}")
  if(two AND CMAKE_MATCH_1 STREQUAL "minuit")
    set(${result} "minuit/${CMAKE_MATCH_2}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^#include \"([a-z0-9_]+)/" one "${line}")
  set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(violations "")
set(sources "")
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(top ${tops})
  if(IS_DIRECTORY ${ROOT}/${top} AND NOT top IN_LIST outside AND NOT top MATCHES "^(build|\\.)")
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.hpp)
    list(APPEND sources ${found})
  endif()
endforeach()
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  if(NOT DEFINED room_${folder})
    string(APPEND violations "\n  ${source}: the folder ${folder} has no place in the order")
    continue()
  endif()
  set(allowed ${folder} ${room_${folder}})
  get_filename_component(stem ${source} NAME_WE)
  file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"[a-z0-9_]+/")
  foreach(line ${includes})
    included_room("${line}" room)
    if(NOT room IN_LIST allowed)
      string(APPEND violations "\n  ${source}: ${line}")
    elseif(folder STREQUAL "minuit/commands" AND line MATCHES "\"${executor_header}\"" AND NOT stem IN_LIST executor_users)
      string(APPEND violations "\n  ${source}: ${line} (only the driver runs the executor)")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the order of the rooms (cmake/layers.cmake):${violations}")
endif()
