/* The FreeType modules the page links: the game draws one TrueType font (hinted, smoothed).
 * Copied over FreeType's own list by scripts/web before FreeType is built for the browser; the
 * other formats' drivers (CFF, Type 1, PCF, BDF, PFR, Windows FNT, SDF) are then left out. */
FT_USE_MODULE(FT_Module_Class, autofit_module_class)
FT_USE_MODULE(FT_Driver_ClassRec, tt_driver_class)
FT_USE_MODULE(FT_Module_Class, psnames_module_class)
FT_USE_MODULE(FT_Module_Class, sfnt_module_class)
FT_USE_MODULE(FT_Renderer_Class, ft_smooth_renderer_class)
FT_USE_MODULE(FT_Renderer_Class, ft_raster1_renderer_class)
