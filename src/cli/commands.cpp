// The one table of kestrup-cli's commands, in the order the help lists them.
#include "commands.h"

namespace kestrup::cli {

// Each row holds a name, a summary, an example and the setup function that declares the command's
// arguments. Program help, the man page, the check for unknown commands and the spelling
// suggestion all walk these rows, so a name must be exactly what the user types. Summaries start
// in lower case and have no full stop, because the man page's Sentence adds both. Row order also
// settles ties in SuggestCommand, which keeps the first of equally close names: "sp" starts both
// sp-show and sp-write, each counting as distance 1, and gives sp-show.
const std::vector<Command>& Commands() {
  // Built on the first call and kept until the program ends, so no other file's static
  // initialisation has to run before it.
  static const std::vector<Command> table = {
      {"info", "print a shp file's name, image count and largest frame, as loading it does",
       "kestrup-cli info samples/demo.shp --json", InfoCommand},
      {"show", "decode image N as \"Show Image #\" does and print its report lines",
       "kestrup-cli show samples/demo.shp 5 -o bomber.bmp", ShowCommand},
      {"collage", "lay out images from N (default 1) on a 640 x 480 picture, as \"View collage\"",
       "kestrup-cli collage samples/demo.shp --start 19 -o terrain.png", CollageCommand},
      {"palette", "draw the full palette, or image N's palette, or write it for a paint program",
       "kestrup-cli palette samples/demo.shp 30 -o winter-palette.gpl", PaletteCommand},
      {"export-all", "write every image as a picture in DIR, each decoded as \"Show Image #\" does",
       "kestrup-cli export-all samples/demo.shp out/ --format png --scale 4", ExportAllCommand},
      {"build", "make a new shp file of pictures in the given order, sharing one palette block",
       "kestrup-cli build -o mine.shp out/demo_0001.bmp edited-tank.png", BuildCommand},
      {"convert", "convert a picture into a shp image record and/or a one-image shp file",
       "kestrup-cli convert edited.bmp --record New_shp.sdf --shp New_shp.shp", ConvertCommand},
      {"replace", "write a copy of a shp file with image N replaced by an image record",
       "kestrup-cli replace samples/demo.shp 2 New_shp.sdf -o Bignew.shp", ReplaceCommand},
      {"append", "write a copy of a shp file with an image record added as one more image",
       "kestrup-cli append samples/demo.shp New_shp.sdf -o Bignew.shp", AppendCommand},
      {"unpack", "write a shp file as a folder: sprites.json and an indexed picture an image",
       "kestrup-cli unpack samples/demo.shp demo/", UnpackCommand},
      {"pack", "build a shp file from a folder that unpack wrote, the pictures perhaps edited",
       "kestrup-cli pack demo/ -o demo-new.shp", PackCommand},
      {"remap", "write a copy of a shp file with palette indices changed in chosen images",
       "kestrup-cli remap samples/demo.shp --map 96:32,97:33 --images 1-12 -o winter.shp",
       RemapCommand},
      {"sp-show", "measure image N from its coded lines, as \"Fix SP Header\" Show does",
       "kestrup-cli sp-show samples/demo.shp 13 -o magnified.bmp", SpShowCommand},
      {"sp-write", "write eight values over image N's 24-byte header, in place",
       "kestrup-cli sp-write my.shp 13 49 59 0 0 -24 -16 25 9", SpWriteCommand},
  };
  // Callers get a reference to the one const table, so looping over it copies no rows.
  return table;
}

}  // namespace kestrup::cli
