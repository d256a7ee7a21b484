// The camera's programming-bridge requests as the firmware update and the
// FPGA programming routine reach them: a FlashPort and a JtagPort over one
// camera object. The camera must not stream while they are in use.
#pragma once
#include <memory>

#include "formats/firmware_image.h"
#include "formats/fpga_image.h"

namespace brivo {

class BaseImpl;

std::unique_ptr<FlashPort> MakeCameraFlashPort(BaseImpl* camera);
std::unique_ptr<JtagPort> MakeCameraJtagPort(BaseImpl* camera);

}  // namespace brivo
