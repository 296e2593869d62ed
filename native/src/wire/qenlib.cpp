// The bridge entry points of qenlib are defined in this folder.
