// The --help text of norvex-scan, laid out as grep and ripgrep users expect.
#include <string>

#include "options.h"

namespace nxscan {

std::string HelpText(const char* program) {
    const std::string name = program;
    return "Usage: " + name + R"( [OPTION]... PATH...
Search files and folders for keywords with the Norvex library (libnorvex.so):
plain text in UTF-8, UTF-16 or GBK, PDF and office documents, images (OCR),
archives member by member, CAD drawings and mail. Prints each file whose text
holds a keyword, with every hit in its context.

PATH is a folder (searched recursively), a file (always read, whatever its
type) or '-' for standard input. Below a folder, names beginning with '$',
'.' or '~', files of 0 bytes or of 500 MiB and more and system folders are
skipped. A path that cannot be read is named on stderr and the others are
still searched.

Keywords (no regular expressions: a keyword is found as written, ASCII letters
in any case; several -e add up):
  -e, --regexp=KEYWORDS      keywords, separated by '|' or line breaks (a
                             keyword may hold ',' or ';'); default:
                             机密|秘密|绝密|[secret]
  -f, --file=FILE            keywords from FILE, one a line ('-': stdin)
      --exclude-keyword=KEYWORDS
                             a file holding one of these is not reported,
                             whatever else it holds

Output:
  -l, --files-with-matches   print only the path of each file with findings
  -c, --count                print PATH:HITS for each file with findings
                             (every hit, not only each keyword's first)
  -q, --quiet, --silent      print nothing; the exit status tells
  -s, --no-messages          no messages about unreadable or missing paths
  -m, --max-count=NUM        keep at most NUM hits per file
      --json                 one JSON object per file with findings: FilePath
                             (or {"bytes": base64} for a name that is not
                             UTF-8), Result, Flag (1 a hit carried a
                             classification mark, 2 encrypted or damaged),
                             mail items, MatchInfo [{Keyword, MatchText,
                             PageIndex, Content}]
      --html=FILE            also write an HTML report page (no script)
      --no-color             no colours (else used on a terminal unless
                             NO_COLOR is set)
      --no-progress          no progress bar (else shown on a terminal)

What to search:
  -t, --type=TYPE            only files of TYPE: a name of --type-list (text,
                             pdf, office, image, archive, mail, cad) or an
                             extension (-t csv); several add up
  -g, --glob='*.EXT'         only files ending in .EXT (as -t EXT)
      --type-list            show the type names and their extensions
      --exclude-dir=PATH, --exclude-path=PATH
                             skip every path beginning with PATH (a plain
                             prefix: /data also skips /database); ',' or '|'
                             separate several
      --from=DATE            only files last written at or after DATE
      --to=DATE              only files last written at or before DATE; DATE
                             is 2024-05-31 (the whole day) or
                             '2024-05-31 18:00:00', local time
      --files                every PATH must be a file, not a folder

Limits (0 = no limit):
      --max-records=N        stop after N reported files
      --max-summaries=N      hits per keyword and file that carry the text
                             around them
      --bytes-find=N         bytes of a plain file searched (in 1 MiB blocks)

Norvex library set-up:
      --doc-types=LIST       document extensions instead of the built-in list
      --img-types=LIST       image extensions instead of the built-in list
      --zip-types=LIST       archive extensions instead of the built-in list
                             (LIST: items separated by '|', ',' or ';')
      --flag=WORD            the library's whole Flag word, decimal or 0x
                             hexadecimal (default 0x0003C380); the options
                             above add or clear their bits. norvex-scan also
                             sets 0x800000 (report unreadable paths),
                             0x2000000 (read named files of any type),
                             0x4000000 (keywords split at '|' and line
                             breaks) and, unless --gentle, 0x1000000 (no
                             pacing)
      --gentle               pace the scan as a background service does: a
                             5 s lead, 1 ms per folder entry and block
      --queue                the folder walk queues files for the library's
                             three parse threads (Flag 0x80000)
      --base-folder=DIR      folder for the library's working files (default
                             /var/tmp/~NXFileTemp, removed again at the end)
      --temp-name=NAME       working folder '~NX' + NAME inside it (default
                             Scan<process id>), emptied at start and end

  -h, --help                 this text
  -V, --version              the version of norvex-scan and of the library

Ctrl-C stops the scan cleanly (a second Ctrl-C ends the program at once).

Exit status, as grep's: 0 a file holds a keyword; 1 none does; 2 an error
(bad options, a path that could not be read, a library that could not be set
up, a record that could not be decoded, an --html file that could not be
written) unless -q and a keyword was found; 130 stopped by Ctrl-C, 143 by
SIGTERM, after printing what was found.

Examples:
  )" + name + R"( samples/
  )" + name + R"( -l -e 'confidential|internal' ~/Documents
  )" + name + R"( -t pdf -t office --json --exclude-keyword draft ~/Documents
  )" + name + R"( -f keywords.txt -c --from 2024-01-01 /srv/data
  cat notes.txt | )" + name + R"( -q -e secret - && echo found
)";
}

}  // namespace nxscan
