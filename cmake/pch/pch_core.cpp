// anchor for the QtCore precompiled header
