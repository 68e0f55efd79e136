#include "HelpDialogs.h"

namespace velmarr
{

// Shown in the licence dialog, word-wrapped to its width. Keep the first line:
// it is the agreement's title.
const char* const licenseAgreementText =
    R"(Velmarr License Agreement

This agreement is between you and Orvane, the maker of Velmarr.
By installing or using Velmarr you accept it. If you do not
accept it, do not install or use Velmarr.

1. What this agreement covers
Velmarr is a MIDI translator: the program, its user manual and
the files that come with it. Parts of Velmarr are the work of
others and come under their own licences, named in section 5.

2. Use
You may install and use Velmarr on any number of computers that
you own or control, for private or professional work. The music,
presets and other material you make with Velmarr are yours.

3. Copies
You may make copies of Velmarr and pass them on, provided each
copy is complete and unchanged and carries this agreement and the
notices in section 5. You may not sell Velmarr on its own, or
claim that you made it.

4. No warranty
Velmarr is provided "as is", without warranty of any kind,
express or implied, including fitness for a particular purpose.
MIDI equipment can react to Velmarr's messages in ways it cannot
foresee; check its output before you rely on it on stage or in a
recording. To the extent the law allows, Orvane is not liable
for any damage or loss arising from the use of Velmarr.

5. Other people's work in Velmarr
5.1 JUCE. Velmarr is built with the JUCE framework, copyright
Raw Material Software Limited. JUCE is licensed under the GNU
Affero General Public License, version 3 (AGPLv3), or under a
commercial JUCE licence, and every copy of Velmarr uses JUCE
under one of the two. Where a copy of Velmarr is distributed
under the AGPLv3 terms of JUCE, the whole program is covered by
the AGPLv3: you may then copy, change and share it under that
licence, you are entitled to its complete source code, and the
AGPLv3 prevails over anything in this agreement that would
restrict those rights. Where Orvane holds a commercial JUCE
licence for the release, JUCE is used under that licence and
this agreement alone sets your rights to Velmarr. The AGPLv3 is
published at https://www.gnu.org/licenses/agpl-3.0.html.

5.2 Montserrat. The Montserrat typeface (Regular and Bold) is
embedded in Velmarr. Copyright 2011 The Montserrat Project
Authors (https://github.com/JulietaUla/Montserrat). It is used
under the SIL Open Font License, Version 1.1, which allows it to
be bundled and shared with software; the typeface may not be sold
by itself, and its licence applies to it wherever it is copied.
The licence is published at https://openfontlicense.org.

6. Ending this agreement
This agreement ends if you break its terms; you must then delete
your copies of Velmarr. Sections 4 and 5 survive its end. The
licences of section 5 are not ended by it.

7. General
If a part of this agreement cannot be enforced, the rest stays in
force. Nothing in it limits the rights that the law of your
country gives you as a consumer, or the rights that the licences
of section 5 give you.

Velmarr, copyright Orvane. All rights not granted here are
reserved.
)";

} // namespace velmarr
