# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P gzip.cmake: compresses IN
# into OUT at the highest level, without name or time stamp (gzip -9n).
# With -DPREFIXED=ON a manual page is first made for the prefix it is
# installed into: the names /etc/etrail, /usr/bin/ and /usr/share/doc/etrail
# it shows (those of the prefix /usr) become SYSCONFDIR/etrail, BINDIR/ and
# DOCDIR.
set(source ${IN})
if(PREFIXED)
  file(READ ${IN} page)
  string(REPLACE "/etc/etrail" "${SYSCONFDIR}/etrail" page "${page}")
  string(REPLACE "/usr/bin/" "${BINDIR}/" page "${page}")
  string(REPLACE "/usr/share/doc/etrail" "${DOCDIR}" page "${page}")
  set(source ${OUT}.page)
  file(WRITE ${source} "${page}")
endif()
execute_process(COMMAND ${GZIP} -9n -c ${source} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(PREFIXED)
  file(REMOVE ${source})
endif()
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${GZIP} -9n ${IN} failed: ${status}")
endif()
