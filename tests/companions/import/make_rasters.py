#!/usr/bin/python3
# The rasters of the import tests that GDAL's own programs cannot make, each
# from the Jacksboro GeoTIFF that contrib/npz-to-raster writes:
#   make_rasters.py KIND SOURCE OUTPUT...
import sys

import numpy
from osgeo import gdal

gdal.UseExceptions()


# Jacksboro with a NoData border four pixels wide, a hole of 30 x 20 pixels
# inside and single pixels knocked out on a lattice.
def nodata(argv):
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    heights[:4, :] = -32768; heights[-4:, :] = -32768; heights[:, :4] = -32768; heights[:, -4:] = -32768
    heights[150:170, 200:230] = -32768
    heights[10::37, 10::41] = -32768
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], source)
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-32768)
    band.WriteArray(heights)


# The same holes marked by a mask band of the file instead of a NoData
# value: the heights under the mask stay -32768, a cliff if read as data.
def mask(argv):
    gdal.SetConfigOption('GDAL_TIFF_INTERNAL_MASK', 'YES')
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], source)
    band = out.GetRasterBand(1)
    band.DeleteNoDataValue()
    band.WriteArray(heights)
    out.CreateMaskBand(gdal.GMF_PER_DATASET)
    band.GetMaskBand().WriteArray(((heights != -32768) * 255).astype('uint8'))


# Jacksboro as a country's DEM is published: NoData outside an irregular
# outline that reaches the raster's edge nowhere, and a lake-sized hole of
# NoData inside it.
def outline(argv):
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    rows, columns = heights.shape
    y, x = numpy.mgrid[0:rows, 0:columns]
    angle = numpy.arctan2(y - rows / 2.0, x - columns / 2.0)
    radius = numpy.hypot((x - columns / 2.0) / (columns * 0.36), (y - rows / 2.0) / (rows * 0.36))
    outside = radius * (1.0 + 0.18 * numpy.sin(5.0 * angle) + 0.07 * numpy.cos(11.0 * angle)) > 1.0
    heights[outside] = -32768
    heights[140:165, 180:215] = -32768
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], source)
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-32768)
    band.WriteArray(heights)


# Jacksboro whose every pixel is NoData.
def empty(argv):
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], gdal.Open(argv[1]))
    band = out.GetRasterBand(1)
    band.SetNoDataValue(483)
    band.Fill(483)


# Jacksboro with a geotransform turned by a small angle.
def rotated(argv):
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], gdal.Open(argv[1]))
    g = list(out.GetGeoTransform())
    g[2] = 0.0001; g[4] = 0.0001
    out.SetGeoTransform(g)


# Jacksboro stored the other ways round: rows from the south (a positive
# pixel height), and also columns from the east (a negative pixel width).
def turned(argv):
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    g = source.GetGeoTransform()
    south = g[3] + g[5] * source.RasterYSize
    east = g[0] + g[1] * source.RasterXSize
    for name, rows, columns, transform in (
        (argv[2], heights[::-1, :], None, (g[0], g[1], 0.0, south, 0.0, -g[5])),
        (argv[3], heights[::-1, ::-1], None, (east, -g[1], 0.0, south, 0.0, -g[5]))):
        out = gdal.GetDriverByName('GTiff').CreateCopy(name, source)
        out.SetGeoTransform(transform)
        out.GetRasterBand(1).WriteArray(rows.copy())


# Jacksboro in feet, and in tenths of a metre above 100 m through the band's
# scale and offset.
def units(argv):
    source = gdal.Open(argv[1])
    metres = source.GetRasterBand(1).ReadAsArray().astype(numpy.float64)
    feet = gdal.GetDriverByName('GTiff').Create(argv[2], source.RasterXSize, source.RasterYSize, 1, gdal.GDT_Float32)
    tenths = gdal.GetDriverByName('GTiff').Create(argv[3], source.RasterXSize, source.RasterYSize, 1, gdal.GDT_Int32)
    for out in (feet, tenths):
        out.SetGeoTransform(source.GetGeoTransform())
        out.SetProjection(source.GetProjection())
    feet.GetRasterBand(1).WriteArray(metres / 0.3048)
    feet.GetRasterBand(1).SetUnitType('ft')
    tenths.GetRasterBand(1).WriteArray(numpy.rint((metres - 100.0) * 10.0).astype(numpy.int32))
    tenths.GetRasterBand(1).SetScale(0.1)
    tenths.GetRasterBand(1).SetOffset(100.0)


# Jacksboro with a block of 20 x 30 pixels set to a value that marks missing
# heights in many files, the band declaring no NoData: -32768 in 16 bits,
# -9999 and -3.4e38 in 32-bit floats.
def sentinels(argv):
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    for output, kind, value in ((argv[2], gdal.GDT_Int16, -32768), (argv[3], gdal.GDT_Float32, -9999),
                                (argv[4], gdal.GDT_Float32, numpy.float32(-3.4e38))):
        marked = heights.astype('float64')
        marked[150:170, 200:230] = value
        out = gdal.GetDriverByName('GTiff').Create(output, source.RasterXSize, source.RasterYSize, 1, kind)
        out.SetGeoTransform(source.GetGeoTransform())
        out.SetProjection(source.GetProjection())
        out.GetRasterBand(1).WriteArray(marked)
        out = None


# A raster of a pixel a point for a mosaic of 2 x 2 tiles (514 x 514), with
# holes that end on a border the tiles share or just past it, across both
# seams: grid column 256 is the east tile's column 0, grid row 256 (raster
# row 257, rows counted from the north) the north tile's row 0.
def seams(argv):
    source = gdal.Open(argv[1])
    heights = source.GetRasterBand(1).ReadAsArray()
    heights[100:111, 250:257] = -32768
    heights[300:311, 257:263] = -32768
    heights[257:264, 100:111] = -32768
    heights[251:257, 400:411] = -32768
    out = gdal.GetDriverByName('GTiff').CreateCopy(argv[2], source)
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-32768)
    band.WriteArray(heights)


KINDS = {'nodata': nodata, 'mask': mask, 'outline': outline, 'empty': empty, 'rotated': rotated, 'turned': turned, 'units': units, 'sentinels': sentinels, 'seams': seams}

if __name__ == '__main__':
    if len(sys.argv) < 4 or sys.argv[1] not in KINDS:
        sys.exit('usage: make_rasters.py {' + ','.join(KINDS) + '} SOURCE OUTPUT...')
    KINDS[sys.argv[1]](sys.argv[1:])
