# The objects of the library, from the table packaging/objects.txt: PDTRIO_OBJECTS, their names
# in table order, and for each NAME PDTRIO_NAME_SOURCES (absolute paths) and PDTRIO_NAME_EXPORTS.
# pdtrio_objects() then builds each one's plug-in, build/NAME/NAME<extension>.
set(PDTRIO_OBJECT_TABLE ${CMAKE_SOURCE_DIR}/packaging/objects.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PDTRIO_OBJECT_TABLE})
file(STRINGS ${PDTRIO_OBJECT_TABLE} _object_rows REGEX "^object[ \t]")
set(PDTRIO_OBJECTS "")
foreach(_row IN LISTS _object_rows)
  string(REGEX REPLACE "[ \t]+" ";" _row "${_row}")
  list(POP_FRONT _row _kind _name _exports)
  if(NOT _row)
    message(FATAL_ERROR "packaging/objects.txt: ${_name} has no sources")
  endif()
  list(APPEND PDTRIO_OBJECTS ${_name})
  string(REPLACE "," ";" PDTRIO_${_name}_EXPORTS "${_exports}")
  list(TRANSFORM _row PREPEND ${CMAKE_SOURCE_DIR}/${_name}/ OUTPUT_VARIABLE PDTRIO_${_name}_SOURCES)
endforeach()

function(pdtrio_objects)
  foreach(PDTRIO_OBJECT IN LISTS PDTRIO_OBJECTS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/object ${CMAKE_BINARY_DIR}/${PDTRIO_OBJECT})
  endforeach()
endfunction()
