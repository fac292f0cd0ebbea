# Fails when one of FILES is larger than LIMIT bytes.
foreach(f ${FILES})
  file(SIZE ${f} size)
  if(size GREATER LIMIT)
    message(FATAL_ERROR "${f} has ${size} bytes; a web file may have at most ${LIMIT}.")
  endif()
endforeach()
