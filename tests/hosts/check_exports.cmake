# Fails unless the DLL exports exactly the 29 undecorated Norvex_* names and imports no compiler runtime DLL.
# cmake -DOBJDUMP=<i686-w64-mingw32-objdump> -DDLL=<Norvex.dll> -P check_exports.cmake
cmake_minimum_required(VERSION 3.20)
set(expected
  Norvex_Init Norvex_Uninit Norvex_MakeHandle Norvex_FreeHandle Norvex_Initilize
  Norvex_Uninitialize Norvex_StartScan Norvex_StopScan Norvex_IsScaning Norvex_WaitAllThreadIdle
  Norvex_ScanPath Norvex_SetScanPath Norvex_SetFileType Norvex_SetDocFileType Norvex_SetImgFileType
  Norvex_SetZipFileType Norvex_SetKeyword Norvex_SetExcludeKeyword Norvex_SetExcludePath
  Norvex_SetDateTime Norvex_MatchDocFile Norvex_MatchImgFile Norvex_MatchZipFile Norvex_PushFile
  Norvex_ParseFile Norvex_DocQueueCount Norvex_ImgQueueCount Norvex_ZipQueueCount Norvex_QueueCount)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${status}")
endif()

# The export names are the lines "[   n] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCH "Table\n([ \t]*\\[[ 0-9]+\\] [^\n]*\n)+" table "${table}")
# Brackets would upset CMake's list splitting: drop the "[   n] " columns first.
string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] " "" table "${table}")
string(REGEX REPLACE "^Table\n" "" table "${table}")
string(STRIP "${table}" table)
string(REPLACE "\n" ";" exported "${table}")

set(problems)
foreach(name ${exported})
  if(NOT name IN_LIST expected)
    list(APPEND problems "unexpected or decorated export: ${name}")
  endif()
endforeach()
foreach(name ${expected})
  if(NOT name IN_LIST exported)
    list(APPEND problems "missing export: ${name}")
  endif()
endforeach()

# The compiler runtime is linked in: only the system's own DLLs may be imported.
# (libgcc_s_dw2-1.dll, libstdc++-6.dll and libwinpthread-1.dll all begin with "lib").
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports)
foreach(line ${import_lines})
  string(REGEX REPLACE "^DLL Name: " "" library "${line}")
  list(APPEND imports "${library}")
  if(library MATCHES "^lib")
    list(APPEND problems "imports the runtime DLL ${library}")
  endif()
endforeach()

list(LENGTH exported count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "export check of ${DLL} (${count} names):\n  ${text}")
endif()
message(STATUS "${DLL}: exactly the ${count} expected exports; imports ${imports}")
