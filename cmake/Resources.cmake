# The application's own pictures (logo and its mask), compiled into the library.
qt_add_resources(corvello_lib "app_resources"
  PREFIX "/app"
  BASE ${CMAKE_SOURCE_DIR}/resources
  FILES ${CMAKE_SOURCE_DIR}/resources/logo.png ${CMAKE_SOURCE_DIR}/resources/logo-mask.png)
