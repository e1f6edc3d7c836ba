/*
 * Shows or hides an anchor's marker by switching its renderer; without one assigned, both calls do
 * nothing.
 */
#include "mission/AnchorOpen.h"

#include "platform/render/MeshRenderer.h"

void AnchorOpen::OpenAnchorPoint() {
    if (tw::MeshRenderer* r = anchorObject.get()) r->setEnabled(true);
}

void AnchorOpen::CloseAnchorPoint() {
    if (tw::MeshRenderer* r = anchorObject.get()) r->setEnabled(false);
}

// Both calls are registered as operations, so they can be reached by name.
void AnchorOpen::describe(tw::Describe<AnchorOpen>& d) {
    d.field("anchorObject", &AnchorOpen::anchorObject);
    d.op("OpenAnchorPoint", &AnchorOpen::OpenAnchorPoint);
    d.op("CloseAnchorPoint", &AnchorOpen::CloseAnchorPoint);
}
