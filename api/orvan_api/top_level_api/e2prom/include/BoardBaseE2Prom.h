#pragma once
// A board's base EEPROM as documents: reading the image into the board's
// base and self-calibration documents, and writing them back, through the
// board's image manager and a content-document manager per read or write.

#include <cstdint>
#include <memory>

class E2PromMgrBaseE2Prom;
class OrvanBoard;

// The image manager of a board object, with a fresh accessor of its base
// EEPROM (the board layer's factory, installed by InstallLibraryServices).
std::shared_ptr<E2PromMgrBaseE2Prom> MakeBaseE2PromMgr(int board);

// Reads the base EEPROM into the board's documents (source E2PROM): 0;
// 240001 when the image cannot be read; 100010 without image manager or
// when its streams do not make the two documents. A version-2 image whose
// self-calibration stream alone is damaged gives the board document of
// stream 0 and the default self-calibration document (source Default),
// with a warning record and -100013.
int32_t ReadBoardBaseE2Prom(OrvanBoard& board);

// True when the simulated base EEPROM of a board number begins with the
// image tag: it holds an image written to it, rather than the zeros of a
// new chip. Looks at the simulator's memory without any I2C traffic.
bool SimulatedBaseE2PromHoldsImage(int board);

// Writes the board's base and self-calibration documents as a whole new
// version-2 image: 0, or 100010. Nothing is written (0) for content from
// safe defaults or without base document, nor for simulated content
// outside simulation.
int32_t WriteBoardBaseE2Prom(OrvanBoard& board);

// Writes only the self-calibration stream when the image read before was
// of version 2, else a whole new image; results as WriteBoardBaseE2Prom.
int32_t WriteBoardBaseE2PromSelfCal(OrvanBoard& board);

// True when the self-calibration feature set of the base document is
// covered by the "Mask" attributes of the property document's
// "BoardInfo/FeatureList/FeatureItem" elements (also without base
// document, items or mask bits).
bool ApplyBoardFeatureList(const OrvanBoard& board);
