# Product ids the conformance run covers: those whose model class and device
# side are built. A model family adds its ids here as it lands.
set(BRIVO_CONFORMANCE_PRODUCTS
  0x6310  # Jv29
  0x6510  # Jv30
  0x6512  # Jv30
)
