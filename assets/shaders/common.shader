# Torvane render defaults, read by the engine core at start-up.
# One setting a line: name, then value.
filter linear
