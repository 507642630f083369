#pragma once
// The files GDAL reads for an open source, so that the import writes over
// none of them: the files GDAL lists as the dataset's own (the raster and
// what lies beside it: NAME.aux.xml, STEM.prj, STEM.tfw, an overview, ...),
// the archive a /vsizip/, /vsigzip/ or /vsitar/ path reads, and for a VRT
// the same for every source it opens, at any depth.
#include <gdal.h>

#include <string>

#include "platform/run_inputs.h"

// Adds them to read: path as "the source", the others as "a file of the
// source". A source GDAL does not open (a VRT's missing source) adds nothing.
void NoteSourceFiles(GDALDatasetH dataset, const std::string& path, bool trusted, RunInputs& read);
