#ifndef SKIRMORA_SPRITEPICTURE_H
#define SKIRMORA_SPRITEPICTURE_H

// A sprite strip the game reads from the working directory, and how many equally wide
// frames it holds side by side.
struct SpritePicture {
    const char* file;
    int frames;
};

inline constexpr SpritePicture kEnemyPicture = {"enemyplane1.bmp", 1};
inline constexpr SpritePicture kPlayerPicture = {"playerplane.bmp", 3};
inline constexpr SpritePicture kBulletPicture = {"bullets.bmp", 1};
inline constexpr SpritePicture kExplosionPicture = {"explode_7.bmp", 16};

// Every sprite strip, in the order they are loaded and checked.
inline constexpr SpritePicture kSpritePictures[] = {kEnemyPicture, kPlayerPicture, kBulletPicture,
                                                    kExplosionPicture};

#endif
