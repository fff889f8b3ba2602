provider "quorvel" {
  access_token              = "${TOKEN}"
  api_host                  = "${URL}"
  omit_project_environments = true
}
