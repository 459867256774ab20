#!/bin/sh
# Writes the seed corpora under fuzz/seeds/ from the project's own tools and data and from ImageMagick,
# sox and oggenc. Run once when a harness is added (the seeds are kept in the tree):
#   fuzz/make-seeds.sh BUILD-DIR        (a build with the tools qlpack and qtxwrite)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "${1:?usage: make-seeds.sh BUILD-DIR}" && pwd)
seeds=$here/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$seeds/image" "$seeds/dds" "$seeds/pack" "$seeds/xml" "$seeds/text" "$seeds/effect" "$seeds/signals" \
         "$seeds/vorbis" "$seeds/font" "$seeds/widgets"

# Prefixes a settings byte (given in octal) to a file: the image and DDS harnesses read their options there.
prefixed() { printf "\\$1" > "$3"; cat "$2" >> "$3"; }

# Images: every format the loader detects, small.
convert -seed 4 -size 8x6 plasma:fractal -depth 8 src.png
convert src.png -type TrueColor t.tga
convert src.png -flip -type TrueColor -define tga:top-left t-top.tga 2>/dev/null || cp t.tga t-top.tga
convert -size 16x16 xc: -channel R -fx 'i/15' -channel G -fx 'j/15' +channel -type Palette map.tga
convert src.png -colorspace Gray g.tga
convert src.png -type TrueColor bmp3:t.bmp
convert src.png -type Palette -colors 100 -compress None bmp3:p.bmp
convert src.png PNG24:t.png
convert src.png -type Palette PNG8:p.png
convert src.png -colorspace Gray -interlace PNG gi.png
convert src.png -alpha set -channel A -fx 'i/7' PNG32:a.png
convert src.png -quality 70 t.jpg
convert src.png -colorspace Gray -quality 70 g.jpg
convert src.png -interlace Plane -quality 70 p.jpg
convert src.png t.ppm
convert src.png -colorspace Gray t.pgm
convert -size 8x8 plasma: -define dds:compression=dxt1 -define dds:mipmaps=2 t1.dds
convert -size 8x8 plasma: -alpha set -define dds:compression=dxt3 -define dds:mipmaps=0 t3.dds
convert -size 8x8 plasma: -alpha set -define dds:compression=dxt5 -define dds:mipmaps=2 t5.dds
"$build/qtxwrite" t1.dds t1.qtx >/dev/null
"$build/qtxwrite" -raw t5.dds t5.qtx >/dev/null
i=0
for f in t.tga t-top.tga map.tga g.tga t.bmp p.bmp t.png p.png gi.png a.png t.jpg g.jpg p.jpg t.ppm t.pgm \
         t1.dds t3.dds t5.dds t1.qtx t5.qtx; do
    # settings: full quality, then with the alpha map, half quality and red-first output in turn
    for s in 000 004 101; do prefixed $s $f "$seeds/image/$f.$s"; done
    i=$((i + 1))
done
for f in t1.dds t3.dds t5.dds; do prefixed 000 $f "$seeds/dds/$f.decode"; prefixed 016 $f "$seeds/dds/$f.keep"; done
for f in t1.qtx t5.qtx; do prefixed 001 $f "$seeds/dds/$f.decode"; prefixed 017 $f "$seeds/dds/$f.keep"; done

# Packs: the project's pack tool, compressed and raw members.
printf 'hello pack\n' > a.txt
head -c 3000 "$src/README.md" > b.txt
printf 'one.txt a.txt raw\ndir/two.txt b.txt\nthree.ife %s/assets/effects/whiteflash.ife\n' "$src" > list.txt
"$build/qlpack" create small.dat list.txt >/dev/null
cp small.dat "$seeds/pack/small.dat"
printf 'empty.txt a.txt\n' > list1.txt
"$build/qlpack" create one.dat list1.txt >/dev/null
cp one.dat "$seeds/pack/one.dat"

# XML: the project's dialog descriptions and a few small documents.
cp "$src/assets/dialogs/msgbox.xml" "$seeds/xml/msgbox.xml"
cp "$src/assets/dialogs/cfg.xml" "$seeds/xml/cfg.xml"
printf '<?xml version="1.0"?>\n<a x="1" y = "two">text<b/><c k="v">more</c><!-- note --></a>\n' > "$seeds/xml/small.xml"

# Widget sets: the project's dialog descriptions.
cp "$src/assets/dialogs/msgbox.xml" "$src/assets/dialogs/cfg.xml" "$seeds/widgets/"

# Configuration and phrase files.
printf '# settings\nn = "800"\nb = "true"\nr = "0.25"\ns = "Hello"\ns = "again"\nt = "x" = "y"\np = "called"\n' \
    > "$seeds/text/settings.cfg"
printf 'title = "The title"\nquit = "Quit" # comment\n\nempty =\n' > "$seeds/text/phrases.txt"

# Effect files: the project's own.
for f in whiteflash addition title zoom; do cp "$src/assets/effects/$f.ife" "$seeds/effect/$f.ife"; done

# Envelopes and events: eleven lengths, the remix bit, then the data (little-endian levels; 8-byte events of
# time, kind 1, channel, pitch).
python3 - "$seeds/signals" <<'PY'
import struct, sys, os
out = sys.argv[1]
def seed(name, envelopes, events, remix):
    data = b''.join(struct.pack('<H', len(e)) for e in envelopes) + struct.pack('<H', len(events)) + bytes([remix])
    open(os.path.join(out, name), 'wb').write(data + b''.join(envelopes) + events)
levels = [b''.join(struct.pack('<H', (i * 997 + k * 131) % 20000) for i in range(24)) for k in range(10)]
events = b''.join(struct.pack('<IBBBB', t * 40, 1, 1 + t % 10, 30 + t % 20, 0) for t in range(30))
seed('music', levels, events, 0)
seed('remix', levels[:3] + [b''] * 7, events[:64], 1)
PY

# Vorbis: oggenc on sox's tones, mono and stereo, two rates.
sox -n -r 8000 -b 16 -e signed-integer -c 1 m.wav synth 0.3 sine 440 2>/dev/null
sox -n -r 22050 -b 16 -e signed-integer -c 2 s.wav synth 0.2 sine 300 sine 500 2>/dev/null
oggenc -Q -q 0 -o m.ogg m.wav
oggenc -Q -q 0 -o s.ogg s.wav
cp m.ogg s.ogg "$seeds/vorbis/"

# Fonts: small bitmap faces in BDF (FreeType reads them like the packed TrueType faces).
cat > "$seeds/font/small.bdf" <<'BDF'
STARTFONT 2.1
FONT -misc-seed-medium-r-normal--8-80-75-75-c-40-iso8859-1
SIZE 8 75 75
FONTBOUNDINGBOX 4 8 0 -1
STARTPROPERTIES 2
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 3
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 4 0
BBX 4 8 0 -1
BITMAP
60
90
90
F0
90
90
90
00
ENDCHAR
STARTCHAR H
ENCODING 72
SWIDTH 500 0
DWIDTH 4 0
BBX 4 7 0 0
BITMAP
90
90
F0
90
90
90
90
ENDCHAR
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 4 0
BBX 1 1 0 0
BITMAP
00
ENDCHAR
ENDFONT
BDF
printf '\030' > "$seeds/font/size"
cat "$seeds/font/small.bdf" >> "$seeds/font/size"
mv "$seeds/font/size" "$seeds/font/small.bdf.24"
# the font harness takes the size from the first byte
printf '\010' | cat - "$seeds/font/small.bdf" > "$seeds/font/small.bdf.8"
rm "$seeds/font/small.bdf"
echo "seeds written to $seeds"
