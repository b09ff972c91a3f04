# The dependency rule: the logic and the seam include only the standard library,
# their own headers and the seam's; never a backend, Qt, X11 or Wayland. Run at
# configure time and as part of every build:
#   cmake -DKELVARO_SOURCE_DIR=<source dir> [-DKELVARO_STAMP=<file>] -P check_layers.cmake
if(NOT KELVARO_SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake needs -DKELVARO_SOURCE_DIR")
endif()

# The caller may name the layers; these are all of them.
if(NOT KELVARO_LOGIC_DIRS)
  set(KELVARO_LOGIC_DIRS app cursor color keyboard chroma patterns raster platform)
endif()
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*[>/.\"]|Qt[A-Za-z]*/|X11/|xcb/|wayland-|platform/desktop/|platform/headless/)")

set(violations "")
foreach(layer ${KELVARO_LOGIC_DIRS})
  file(GLOB_RECURSE sources "${KELVARO_SOURCE_DIR}/src/${layer}/*.h"
                            "${KELVARO_SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${KELVARO_SOURCE_DIR}" "${source}")
    # The backends themselves are below the seam.
    if(relative MATCHES "^src/platform/(desktop|headless)/")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "${forbidden}")
        string(STRIP "${line}" line)
        string(APPEND violations "  ${relative}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Logic above the platform seam includes a backend or toolkit header; "
                      "reach the platform through src/platform/'s own headers instead:\n"
                      "${violations}")
endif()
if(KELVARO_STAMP)
  file(TOUCH "${KELVARO_STAMP}")
endif()
