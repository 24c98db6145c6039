# Installs a folder's Node packages from its committed lock, once for every build folder of the
# checkout: run as
#   cmake -DDIR=<folder with package-lock.json> -DNPM=<npm> -DLOCK=<lock file> -DSTAMP=<file> -P npm_ci_once.cmake
# Several build folders (the release and the sanitizer builds run side by side) share the folder's
# node_modules, and `npm ci` begins by deleting it: two at once fail, and one that starts while the
# other's tests read the packages pulls them away. So the install runs under a lock shared by every
# build folder, and only when node_modules was installed from another lock or not at all. STAMP,
# the build folder's own output, is touched when the packages are in place.
foreach(var DIR NPM LOCK STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "npm_ci_once.cmake needs -D${var}=…")
  endif()
endforeach()
file(SHA256 "${DIR}/package-lock.json" wanted)
set(installed_from "${DIR}/node_modules/.tunvale-lock")
get_filename_component(lock_folder "${LOCK}" DIRECTORY)
file(MAKE_DIRECTORY "${lock_folder}")
file(LOCK "${LOCK}" GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "Could not take ${LOCK}: ${locked}")
endif()
set(have "")
if(EXISTS "${installed_from}")
  file(READ "${installed_from}" have)
  string(STRIP "${have}" have)
endif()
if(NOT have STREQUAL wanted)
  message(STATUS "Installing the Node packages of ${DIR} from package-lock.json")
  execute_process(COMMAND "${NPM}" ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci in ${DIR} failed (${status})")
  endif()
  file(WRITE "${installed_from}" "${wanted}\n")
endif()
file(LOCK "${LOCK}" RELEASE)
file(TOUCH "${STAMP}")
