# Product ids the conformance run covers: those whose model class and device
# side are built. A model family adds its ids here as it lands.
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
  0x4000 0x4001  # Jv02
  0x111A 0x111B  # Jv04
  0x11C0 0x11C1  # Jv03
  0x12CB 0x12CC  # Jv05
  0x1134 0x1135  # Jv06
  0x1122 0x1123  # Jv07
  0x1237  # Jv23V2
  0x1235  # Jv24V2
  0x1236  # Jv25V2
  0x1186  # Jv24
  0x1187  # Jv25
)
