#!/usr/bin/env bash
# Makes the small seed images of fuzz_image_prep (ImageMagick and libtiff-tools); run once by hand, the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
"$convert" -font "$font" -pointsize 10 label:"Ab" -depth 8 seed.png
"$convert" seed.png seed.gif
"$convert" seed.png -quality 50 seed.jpg
"$convert" seed.png -monochrome BMP3:seed1.bmp
"$convert" seed.png -type TrueColor BMP3:seed24.bmp
"$convert" seed.png -compress lzw seed.tif
"$convert" seed.png -flip -compress none seed2.tif
tiffcp seed.tif seed2.tif pages.tif
rm -f seed2.tif
