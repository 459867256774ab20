# Empty compiler generated dependencies file for veltrom.
# This may be replaced when dependencies are built.
