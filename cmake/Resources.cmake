# The application's own pictures (logo and its mask), compiled into the library.
qt_add_resources(corvello_core "app_resources"
  PREFIX "/app"
  BASE ${CMAKE_SOURCE_DIR}/resources
  FILES ${CMAKE_SOURCE_DIR}/resources/logo.png ${CMAKE_SOURCE_DIR}/resources/logo-mask.png)

# The web site's images travel as one archive ("vvol"): a Qt binary resource
# file packed from resources/web at build time and carried inside the program
# as :/app/vvol.rcc. The build refuses an image larger than the program reads.
set(CORVELLO_WEB_FILE_LIMIT 500000)
file(GLOB CORVELLO_WEB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/web/*)
set(vvol_dir ${CMAKE_BINARY_DIR}/vvol)
set(vvol_qrc_text "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(f ${CORVELLO_WEB_FILES})
  get_filename_component(name ${f} NAME)
  string(APPEND vvol_qrc_text "    <file alias=\"${name}\">${f}</file>\n")
endforeach()
string(APPEND vvol_qrc_text "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${vvol_dir}/vvol.qrc CONTENT "${vvol_qrc_text}")
add_custom_command(OUTPUT ${vvol_dir}/vvol.rcc
  COMMAND ${CMAKE_COMMAND} -DLIMIT=${CORVELLO_WEB_FILE_LIMIT} "-DFILES=${CORVELLO_WEB_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckWebFiles.cmake
  COMMAND Qt6::rcc --binary --no-compress -o ${vvol_dir}/vvol.rcc ${vvol_dir}/vvol.qrc
  DEPENDS ${CORVELLO_WEB_FILES} ${vvol_dir}/vvol.qrc ${CMAKE_SOURCE_DIR}/cmake/CheckWebFiles.cmake
  COMMENT "Packing the web site's images"
  VERBATIM)
qt_add_resources(corvello_core "vvol_archive"
  PREFIX "/app"
  BASE ${vvol_dir}
  FILES ${vvol_dir}/vvol.rcc)
