// anchor for the QtWidgets precompiled header
