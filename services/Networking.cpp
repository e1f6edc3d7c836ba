/*
 * Menu operations that each hand one fixed store address to the platform opener; describe
 * registers them by name.
 */
#include "services/Networking.h"

#include "platform/system/Opener.h"

void Networking::Rate() { tw::Opener::open(kRateAddress); }
void Networking::More() { tw::Opener::open(kMoreAddress); }
void Networking::QorADS() { tw::Opener::open(kSiblingAddress); }

void Networking::describe(tw::Describe<Networking>& d) {
    d.op("Rate", &Networking::Rate);
    d.op("More", &Networking::More);
    d.op("QorADS", &Networking::QorADS);
}
