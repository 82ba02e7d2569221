# Included into QCustomPlot's own build: its header marks the classes as imported from the
# DLL only when QCUSTOMPLOT_USE_LIBRARY is set, so the exported target sets it for its users.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
  set_property TARGET QCustomPlotQt6 APPEND PROPERTY
  INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY)
