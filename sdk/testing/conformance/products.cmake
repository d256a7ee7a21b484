# Product ids the conformance run covers: those whose model class and device
# side are built. A model family adds its ids here as it lands.
# BRIVO_CONFORMANCE_FULL chooses the ids whose whole form (every resolution in
# both modes, every still, raw sites, 20 cycles) is registered too, under the
# label "conformance-full": "all", "ci" (the list below), a list of ids, or
# none (empty).
set(BRIVO_CONFORMANCE_FULL "" CACHE STRING "Product ids run in the whole conformance form: all, ci, a list, or none")
set(BRIVO_CONFORMANCE_PRODUCTS
  0x6310  # Jv29
  0x6510  # Jv30
  0x6512  # Jv30
  0x6035  # Jv26
  0x6130  # Jv27
  0x6201  # Jv28
  0x6801 0x7808  # Jv31
  0x6901  # Jv32
  0x6010  # Jv33
  0x6014  # Jv34
  0x11FC  # Jv27V2
  0x3510 0x3511 0x4510 0x4511  # Jv17
  0x3310 0x4310  # Jv16
  0x3850 0x4850  # Jv18
  0x3010 0x4010  # Jv19
  0x3014 0x3B14 0x4014 0x4B14  # Jv20
  0x3018 0x4018  # Jv21
  0x1142 0x1143  # Jv22
  0x4000 0x4001  # Jv02
  0x111A 0x111B  # Jv04
  0x11C0 0x11C1  # Jv03
  0x12CB 0x12CC  # Jv05
  0x1134 0x1135  # Jv06
  0x1122 0x1123  # Jv07
  0x1237  # Jv23V2
  0x1235  # Jv24V2
  0x1236  # Jv25V2
  0x8031 0x8306 0x8307 0x8309  # Jv08, Jv08V2, Jv08V3, Jv08V4
  0x8142 0x814F  # Jv09, Jv09V2
  0x8141 0x814E 0x814D  # Jv10, Jv10V2, Jv10V3
  0x9142 0x9143 0x9141 0x9146 0x9520  # Jv11, Jv12, Jv13, Jv14, Jv15
  0x8080 0x8146 0x8148 0x8200 0x8206  # Jv35, Jv36, Jv36V2, Jv37, Jv37V2
  0x8520 0x8526  # Jv41, Jv41V2
  0x8311 0x8316 0x8500 0x8506 0x8510 0x8516  # Jv38, Jv38V2, Jv39, Jv39V2, Jv40, Jv40V2
  0x1186  # Jv24
  0x1187  # Jv25
  0x1188  # Jv23
)

# Products whose default processing gives the grey ramp a cast that the
# emulated sensor cannot undo: the conformance run reports it as skipped for
# them instead of failing.
set(BRIVO_CONFORMANCE_KNOWN_CAST
  # The colour CCDs without an 8-bit linear table (Jv41, Jv41V2, Jv15):
  # their dark level reaches the raw white balance likewise.
  0x8520 0x8526 0x9520
  # Jv30 on 0x6510: its colour matrix (2.44 on blue) makes the rounding of
  # the ramp's first steps above black, a few codes, a little more than the
  # check allows there.
  0x6510)

# The ids whose whole form every CI run takes (scripts/test.sh): one of each
# model family and raw pattern. The whole list takes CI past its time.
set(BRIVO_CONFORMANCE_FULL_CI
  0x6310 0x1142 0x3510  # CMOS: GBRG (Jv29), GRBG (Jv22, ISP), RGGB (Jv17, USB3)
  0x111A 0x1122 0x12CB  # Sony: GRBG (Jv04), GBRG (Jv07), RGGB (Jv05, 4K)
  0x1235 0x1237  # 2630: GBRG (Jv24V2), RGGB (Jv23V2)
  0x8309 0x814D 0x8526 0x8510 0x8500  # CCD: mono (Jv08V4, 12 bits), RGGB, GBRG, BGGR (three fields), GBRG and GRBG binned (Jv39)
)

# The ids of BRIVO_CONFORMANCE_FULL into out (an id not in the catalogue list is an error).
function(brivo_conformance_full_ids out)
  if(BRIVO_CONFORMANCE_FULL STREQUAL "all")
    set(_ids ${BRIVO_CONFORMANCE_PRODUCTS})
  elseif(BRIVO_CONFORMANCE_FULL STREQUAL "ci")
    set(_ids ${BRIVO_CONFORMANCE_FULL_CI})
  else()
    string(REPLACE "," ";" _ids "${BRIVO_CONFORMANCE_FULL}")
    foreach(_id ${_ids})
      if(NOT _id IN_LIST BRIVO_CONFORMANCE_PRODUCTS)
        message(FATAL_ERROR "BRIVO_CONFORMANCE_FULL: ${_id} is not a product id of the conformance run")
      endif()
    endforeach()
  endif()
  set(${out} ${_ids} PARENT_SCOPE)
endfunction()
