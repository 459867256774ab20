/*
 * frame_reference.h: the frame composition and layer renderer drawn the plain way (immediate mode, nothing
 * skipped), the reference the batched composition must match pixel for pixel.
 */
#ifndef VELTROM_TESTS_PRESENTATION_FRAME_REFERENCE_H
#define VELTROM_TESTS_PRESENTATION_FRAME_REFERENCE_H

#include "presentation/ife.h"

namespace framereference {

// pres_ComposeFrame, drawn the reference way.
void ComposeFrame(void);
// ife_Render, drawn the reference way.
void RenderEffect(const ife_interface *effect, float k);

}  // namespace framereference

#endif
