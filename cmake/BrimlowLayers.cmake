# The source folders from the top layer to the bottom one. A folder (with its subfolders) may include only
# itself and the folders after it; CheckIncludeDirection.cmake enforces this in the test suite.
set(BRIMLOW_LAYERS app settings menubar model desktop update phone connectors limits platform)
